#pragma once
// The card's files: names, exact bytes, readers, the folder listing and the atomic writers.

#include "card/card_error.h"
#include "card/card_folder.h"
#include "card/card_formats.h"
#include "card/card_ops.h"
#include "card/card_state.h"
#include "card/mp3_names.h"
