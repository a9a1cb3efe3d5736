// The test graph kit: a source, a sink, an allocator with guard bytes and a small graph, for tests
// and tools that drive filters the way a graph does.
#pragma once

#include "testkit/kit_allocator.h"
#include "testkit/kit_graph.h"
#include "testkit/kit_ptr.h"
#include "testkit/kit_sink.h"
#include "testkit/kit_source.h"
#include "testkit/kit_types.h"
