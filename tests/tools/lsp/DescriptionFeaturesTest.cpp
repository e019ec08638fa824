#include <gtest/gtest.h>
#include "lsp/DescriptionOutline.h"
