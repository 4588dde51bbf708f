#pragma once

#include "image/decode_png.h"
#include "image/unfilter_rows.h"

namespace morvick {

// Takes the stream of the image as a sound picture of the formats decoded whole: walks its
// chunks up to the end of the image data, checking each one's CRC, and inflates the image
// data of the run of IDAT chunks into the image's whole-picture buffer. On success it fills
// width, height, kind (paletted for a palette picture) and the palette of the image, and
// rows, whose filters are still to be undone; for an interlaced picture (interlaced set) the
// data holds the seven passes instead (see deinterlace_rows), and rows gives the picture's own
// size. The image data is joined in the pixel buffer
// on the way, which the pixels of whatever decodes the picture overwrite. Anything the walk does
// not take as sound (a checksum that fails, an inflated size other than the rows', a filter type
// past 4, another bit depth or colour type, a picture past 800 x 600, an unknown
// critical chunk, PLTE out of place or of a bad length, a run of image data broken off) returns
// false with the image untouched: libpng then decides about the stream.
bool inflate_whole(DecodedImage& image, FilteredRows& rows, bool& interlaced);

}  // namespace morvick
