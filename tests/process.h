// The end-to-end tests' child processes; the plumbing lives with the rest of the test support.
#pragma once

#include "child_process.h"
