// The application's notification center: a named notice posted to whoever
// listens, as the page-flip notice after every page switch of a book
// window.
#pragma once

#include <QObject>
#include <QString>

// Posted after every page switch of a book window, with no object.
inline constexpr const char* kPageFlipNotice = "com.lmvlabs.corvantis.pageFlipNotice";

class NotificationCenter : public QObject {
    Q_OBJECT

public:
    // The one center of the process.
    static NotificationCenter* defaultCenter();

    void post(const QString& name) { emit posted(name); }

signals:
    void posted(const QString& name);

private:
    NotificationCenter() = default;
};
