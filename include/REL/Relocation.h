#pragma once
// The relocation layer in one include: the game's identity, its address
// library, the resolution of IDs to addresses, and testing and rewriting
// the game's code.

#include "REL/Version.h"
#include "REL/Module.h"
#include "REL/AddressLibrary.h"
#include "REL/ID.h"
#include "REL/CodeWrite.h"
