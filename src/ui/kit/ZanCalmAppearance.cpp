#include "ui/kit/ZanCalmAppearance.h"

namespace rezuror {

ZanCalmAppearance& ZanCalmAppearance::shared()
{
    static ZanCalmAppearance appearance;
    return appearance;
}

void ZanCalmAppearance::setScheme(Scheme scheme)
{
    if (scheme_ == scheme)
        return;
    scheme_ = scheme;
    emit schemeChanged(scheme);
}

} // namespace rezuror
