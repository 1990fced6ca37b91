// Everything testkit offers.
#pragma once
#include "testkit/clock.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
