#pragma once

#include "delivery/SmartInsertionPlan.h"
#include "delivery/SmartInsertionRecommendation.h"
#include "delivery/SmartInsertionTargetSnapshot.h"

#include <QUuid>

#include <optional>

namespace rezuror {

// The plan of one smart delivery, made at delivery and dropped at its end.
struct SmartDeliveryPlan {
    QUuid jobID;
    std::optional<SmartInsertionRecommendation> recommendation;
    SmartInsertionPlan plan;
    std::optional<SmartInsertionTargetSnapshot> capturedTarget;
    SmartInsertionTargetSnapshot currentTarget;
};

} // namespace rezuror
