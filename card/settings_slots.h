#pragma once
// The text a slot reference points at in a track's settings.

#include "card/advanced_string.h"

namespace card {

// Null when the reference names no slot.
inline QString* slotText(TrackSettings& s, const SlotRef& ref) {
    if (ref.slot < 0 || ref.slot >= kSlots)
        return nullptr;
    switch (ref.kind) {
    case SlotRef::Pause:
        return &s.pauses[ref.slot];
    case SlotRef::AllOutputs:
        return &s.allOutputs[ref.slot];
    case SlotRef::Output:
        return ref.output >= 1 && ref.output <= kOutputs ? &s.outputs[ref.output - 1][ref.slot] : nullptr;
    }
    return nullptr;
}

} // namespace card
