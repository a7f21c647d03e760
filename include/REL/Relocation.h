#pragma once
// The relocation layer in one include: the game's identity, its address
// library and the resolution of IDs to addresses.

#include "REL/Version.h"
#include "REL/Module.h"
#include "REL/AddressLibrary.h"
#include "REL/ID.h"
