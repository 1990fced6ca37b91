#pragma once
#include "owl/opensave.h"
