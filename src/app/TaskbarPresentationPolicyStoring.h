/*
 * Interface for loading and saving the taskbar policy; loading cannot report absence, so an
 * implementation must always supply a value.
 */
#pragma once

#include "app/TaskbarPresentationPolicy.h"

namespace rezuror {

class TaskbarPresentationPolicyStoring {
public:
    virtual ~TaskbarPresentationPolicyStoring();
    virtual TaskbarPresentationPolicy loadTaskbarPresentationPolicy() const = 0;
    virtual void saveTaskbarPresentationPolicy(TaskbarPresentationPolicy policy) = 0;
};

} // namespace rezuror
