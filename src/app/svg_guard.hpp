#pragma once
// A check run on every art document before SDL_image's SVG reader sees it.
//
// That reader (nanosvg inside SDL_image) misbehaves on some documents in
// ways no later check can catch: a shape under a transform that flattens
// it (a determinant near 0) gets a gradient box computed from memory that
// was never written, and numbers near the float range turn gradient
// coordinates into NaN that then index its colour table. Both read outside
// its memory and can crash the game. The check follows the reader's own
// view of the document (its tag splitting, its attribute rules, its group
// stack of 128) so that what it judges is what the reader will draw. A
// document it reads no picture from (a NUL byte, a second <svg>, a size of
// 0) is refused as well: the reader then leaks what it read.
#include <string>
#include <string_view>

namespace vlapp {

// Largest magnitude a number in an art document may have. Art is drawn in
// pixel units of a few thousand at most.
inline constexpr double kMaxArtNumber = 1e7;

// Why the document cannot be handed to the SVG reader safely, or "" when
// it can. The document is the one the reader is given: sized to its pixels
// (svgResized), so its <svg> element has a width and a height.
std::string svgReaderHazard(std::string_view svg);

}  // namespace vlapp
