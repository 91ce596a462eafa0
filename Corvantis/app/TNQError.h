// An error object that carries an engine error code, in the domain
// "com.lmvt.TNQErrorDomain"; its description is the code's message text.
#pragma once

#include <QString>

#include "engine/base/types.h"

class TNQError {
public:
    static constexpr const char* kDomain = "com.lmvt.TNQErrorDomain";

    static TNQError initWithErr(TnqErr code) { return TNQError(code); }
    explicit TNQError(TnqErr code) : tnqErr_(code) {}

    TnqErr tnqErr() const { return tnqErr_; }
    QString domain() const { return QString::fromLatin1(kDomain); }
    int code() const { return static_cast<int>(tnqErr_); }
    // The message text of the code; empty when it has none.
    QString localizedDescription() const;

private:
    TnqErr tnqErr_;
};
