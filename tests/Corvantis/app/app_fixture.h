// What the application tests share: a recorder of the named steps the
// delegate and the engine lifecycle run, and a launched application that
// is shut down again after each test.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Corvantis/app/AppDelegate.h"
#include "Corvantis/app/EngineLifecycle.h"
#include "engine/base/mem.h"
#include "platform/hooks.h"
#include "platform/os.h"
#include "tests/support/test_support.h"

namespace app_testing {

struct StepRecorder {
    std::vector<std::string> steps;
    int failAt = 0;

    static void Note(const char* step, void* refcon) { static_cast<StepRecorder*>(refcon)->steps.push_back(step); }
    static bool Fail(int step, void* refcon) { return static_cast<StepRecorder*>(refcon)->failAt == step; }

    // The recorded steps that begin with the prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& s : steps)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    bool Has(const std::string& step) const {
        for (const std::string& s : steps)
            if (s == step) return true;
        return false;
    }
};

// Watches the engine lifecycle for the life of the object; afterwards the
// memory manager's exit procedure is the tests' again.
class LifecycleProbe {
public:
    explicit LifecycleProbe(StepRecorder* recorder)
        : probe_{&StepRecorder::Fail, &StepRecorder::Note, recorder} {
        EngineLifecycle_SetProbe(&probe_);
    }
    ~LifecycleProbe() {
        EngineLifecycle_SetProbe(nullptr);
        Mem_Init(&testing_support::AbortOnEngineExit);
        OS_ResetShellHooks();
        OS_ResetQuitRequest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    EngineLifecycleProbe probe_;
};

}  // namespace app_testing
