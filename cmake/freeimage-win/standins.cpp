// Stand-ins for the FreeImage plugins whose codec libraries the Windows
// build leaves out (TIFF, G3, EXR, J2K, JP2, RAW, WebP, JPEG-XR). Each one
// registers under its usual name in its usual place of the plugin list, so
// every format keeps the FREE_IMAGE_FORMAT number that it has in Debian's
// library (FIF_JPEG 2, FIF_PNG 13, ...). A stand-in has no validate, load or
// save function: FreeImage recognises, reads and writes nothing through it.
// A Modification of FreeImage, whose Initial Developer is Floris van den
// Berg (CHANGES.txt beside this file):
//
// The contents of this file are subject to the FreeImage Public License
// Version 1.0 (the "License"); you may not use this file except in
// compliance with the License. You may obtain a copy of the License at
// http://home.wxs.nl/~flvdberg/freeimage-license.txt
//
// Software distributed under the License is distributed on an "AS IS"
// basis, WITHOUT WARRANTY OF ANY KIND, either express or implied. See the
// License for the specific language governing rights and limitations under
// the License.
#include "FreeImage.h"
#include "Plugin.h"

namespace {

#define STAND_IN(init, name, description)                                \
  const char *DLL_CALLCONV init##Format() { return name; }               \
  const char *DLL_CALLCONV init##Description() { return description; }

STAND_IN(InitTIFF, "TIFF", "Tagged Image File Format (not built)")
STAND_IN(InitG3, "G3", "Raw fax format CCITT G.3 (not built)")
STAND_IN(InitEXR, "EXR", "ILM OpenEXR (not built)")
STAND_IN(InitJ2K, "J2K", "JPEG-2000 codestream (not built)")
STAND_IN(InitJP2, "JP2", "JPEG-2000 File Format (not built)")
STAND_IN(InitRAW, "RAW", "RAW camera image (not built)")
STAND_IN(InitWEBP, "WebP", "Google WebP image format (not built)")
STAND_IN(InitJXR, "JPEG-XR", "JPEG XR image format (not built)")

#undef STAND_IN

}  // namespace

#define INIT(init)                                            \
  void DLL_CALLCONV init(Plugin *plugin, int) {               \
    plugin->format_proc = init##Format;                       \
    plugin->description_proc = init##Description;             \
  }

INIT(InitTIFF)
INIT(InitG3)
INIT(InitEXR)
INIT(InitJ2K)
INIT(InitJP2)
INIT(InitRAW)
INIT(InitWEBP)
INIT(InitJXR)
