#pragma once

#include "ui/kit/ZanCalmCanvas.h"

namespace rezuror {

// The main window's background: exactly the calm canvas.
class CalmBackground final : public ZanCalmCanvas {
public:
    using ZanCalmCanvas::ZanCalmCanvas;
};

} // namespace rezuror
