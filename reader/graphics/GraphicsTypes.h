// Shared handles of the immutable objects the graphics state and the resource caches hold:
// copying a state copies these pointers, never the objects.
#pragma once

#include <memory>

class ColorSpace;
class Pattern;
class PdfFunction;
class Shading;

using ColorSpacePtr = std::shared_ptr<const ColorSpace>;
using PatternPtr = std::shared_ptr<const Pattern>;
using ShadingPtr = std::shared_ptr<const Shading>;
using FunctionPtr = std::shared_ptr<const PdfFunction>;
