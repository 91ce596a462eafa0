// Object labels: the names objects show and the texts that name them in
// messages and descriptions.
//
// Only the two text queries that messages need are declared here so far.
// There are no objects yet: both answer the empty text until the label
// module fills them in with the label records, naming levels and automatic
// names.
#pragma once

#include "engine/core/types.h"

// Copies the object's label, raised first to the naming level, into buffer.
// With terminate the copy is terminated within capacity (at most
// capacity - 1 units); without it the smaller of the length and capacity
// units are copied.  With no buffer only the length is returned.  Returns
// the label's full length.
size_t Label_GetText(GObjRef obj, uint32_t level, UniChar* buffer, size_t capacity, Bool terminate);

// ---- New objects ------------------------------------------------------------------

struct PrivateLabelData;

// Gives a newly constructed object without label data of its own its
// initial label state; flag 0.
void Label_InitNewObjectLabel(GObjRef obj, int32_t flag);

// Releases a free-standing label record's heap text and formula tree and
// clears its shown flag (a constructor that returns an existing object, or
// fails, after label data was handed to it).
void Label_FreeLabelData(PrivateLabelData* label);

// The kind noun of the object's effective genus in nounForm, a space, then
// the label at the naming level, copied within capacity (one unit kept for
// the terminator when terminate).  With no buffer it only measures.  Returns
// the full length (kind noun + space + label, plus 1 when terminated).
size_t Label_GetKindAndLabel(GObjRef obj, int32_t nounForm, uint32_t level, UniChar* buffer, size_t capacity,
                             Bool terminate);
