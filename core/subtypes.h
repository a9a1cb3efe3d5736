// Media subtype identifiers, part of the public interface.
#pragma once

#include "zorconv/subtypes.h"
