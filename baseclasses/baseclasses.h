// The base-class library: everything a filter and its module build on.
#pragma once

#include "baseclasses/combase.h"
#include "baseclasses/filter.h"
#include "baseclasses/input_pin.h"
#include "baseclasses/mtype.h"
#include "baseclasses/output_pin.h"
#include "baseclasses/pin.h"
#include "baseclasses/pos_passthru.h"
#include "baseclasses/reftime.h"
#include "baseclasses/transform.h"
#include "baseclasses/factory.h"
#include "baseclasses/setup.h"
