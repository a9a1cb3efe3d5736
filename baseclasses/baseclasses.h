// The base-class library: everything a filter and its module build on.
#pragma once

#include "baseclasses/combase.h"
#include "baseclasses/factory.h"
#include "baseclasses/setup.h"
