#pragma once
// The declarations every layer shares, in one include: where a call came
// from, the fatal report and the text conversions. Each lives in a header
// of its own, and none of them includes this one.

#include "FatalError.h"
#include "SourceLocation.h"
#include "TextConversion.h"
