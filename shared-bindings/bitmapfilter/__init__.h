// The bitmapfilter module: the filters of shared-module/bitmapfilter.
#pragma once

#include "shared-module/bitmapfilter/__init__.h"
