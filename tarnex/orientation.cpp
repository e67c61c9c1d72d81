// The eight orientations, their composition and their forms.
#include "orientation.h"

#ifdef TARNEX_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

// Each of the eight transforms, in the order of the EXIF orientation that
// they stand upright (1 to 8), with its steps and its words.
struct Form {
  Transform transform;
  TransformSteps steps;
  const char *words;
};

constexpr Form kForms[] = {
    {kIdentity, {0, false, false}, "left as it is"},
    {kMirror, {0, true, false}, "flipped horizontally"},
    {{-1, 0, 0, -1}, {180, false, false}, "turned by 180 degrees"},
    {kUpsideDown, {0, false, true}, "flipped vertically"},
    {{0, 1, 1, 0}, {90, false, true}, "turned by 90 degrees and flipped vertically"},
    {{0, -1, 1, 0}, {270, false, false}, "turned by 270 degrees"},
    {{0, -1, -1, 0}, {270, false, true}, "turned by 90 degrees and flipped horizontally"},
    {kQuarterTurn, {90, false, false}, "turned by 90 degrees"},
};

const Form &FormOf(Transform transform) {
  for (const Form &form : kForms) {
    if (form.transform == transform) return form;
  }
  return kForms[0];  // no transform of the eight: never made here
}

}  // namespace

Transform Then(Transform first, Transform second) {
  return {second.a * first.a + second.b * first.c, second.a * first.b + second.b * first.d,
          second.c * first.a + second.d * first.c, second.c * first.b + second.d * first.d};
}

// The matrices are orthogonal: the inverse is the transpose.
Transform Inverse(Transform transform) {
  return {transform.a, transform.c, transform.b, transform.d};
}

bool Transposes(Transform transform) { return transform.a == 0; }

Transform UprightTransform(int orientation) {
  if (orientation < 1 || orientation > 8) return kIdentity;
  return kForms[orientation - 1].transform;
}

bool TurnsPicture(int orientation) { return orientation >= 2 && orientation <= 8; }

TransformSteps StepsOf(Transform transform) { return FormOf(transform).steps; }

const char *TransformWords(Transform transform) { return FormOf(transform).words; }

#ifdef TARNEX_TURBOJPEG
int TurboJpegOperation(Transform transform) {
  // TurboJPEG turns clockwise.
  constexpr int kOperations[] = {TJXOP_NONE,      TJXOP_HFLIP, TJXOP_ROT180,
                                 TJXOP_VFLIP,     TJXOP_TRANSPOSE, TJXOP_ROT90,
                                 TJXOP_TRANSVERSE, TJXOP_ROT270};
  for (int i = 0; i < 8; i++) {
    if (kForms[i].transform == transform) return kOperations[i];
  }
  return TJXOP_NONE;
}
#endif
