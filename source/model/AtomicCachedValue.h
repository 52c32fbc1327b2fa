#pragma once

#include "ConstrainedCachedValue.h"

/** A cached tree property with no constraint beyond a usable number, bound with referTo; the
    audio thread may read it while the message thread changes the property. */
template <typename T>
using AtomicCachedValue = ConstrainedCachedValue<T>;
