/*
 * Interface for loading and saving the policy; loading cannot report a missing value, so an
 * implementation must choose one.
 */
#pragma once

#include "app/DockPresentationPolicy.h"

namespace rezuror {

class DockPresentationPolicyStoring {
public:
    virtual ~DockPresentationPolicyStoring();
    virtual DockPresentationPolicy loadDockPresentationPolicy() const = 0;
    virtual void saveDockPresentationPolicy(DockPresentationPolicy policy) = 0;
};

} // namespace rezuror
