/*
 * Creates the process's one notice sender on first use and never deletes it.
 */
#include "Corvantis/windows/NotificationCenter.h"

NotificationCenter* NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;
    return center;
}
