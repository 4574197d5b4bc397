// The PC's basic types are the programs' own.
#pragma once
#include "platform/types.h"
