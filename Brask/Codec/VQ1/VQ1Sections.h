// All sections of the instrument description stream: the framing and one class
// per section (head, common, map, stroke, category, program, preset, meta),
// with the format probe. The decoder and encoder include this one header.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"
#include "Brask/Codec/VQ1/VQ1SectionCategory.h"
#include "Brask/Codec/VQ1/VQ1SectionCommon.h"
#include "Brask/Codec/VQ1/VQ1SectionMap.h"
#include "Brask/Codec/VQ1/VQ1SectionMeta.h"
#include "Brask/Codec/VQ1/VQ1SectionPreset.h"
#include "Brask/Codec/VQ1/VQ1SectionProgram.h"
#include "Brask/Codec/VQ1/VQ1SectionStroke.h"
#include "Brask/Codec/VQ1/VQ1SectionVSMP.h"
