// The eight orientations of a picture: the turns and flips that keep its
// pixels on a grid, as EXIF's Orientation names them. Both the decoding path
// (TurnPictureUpright) and -lossless (lossless.cpp) stand a picture upright
// and compose their operations with them.
#pragma once

// What an Orientation, read from EXIF or XMP, tells beside 1 to 8.
inline constexpr int kNoOrientation = 0;  // the block has none
// The block has one that is no orientation (another value, type or count,
// or two of them), or the block itself is malformed: the picture is taken
// as stored.
inline constexpr int kUnknownOrientation = -1;

// A turn or flip: the picture's column u and row v (counted from its top
// left) land at (a u + b v, c u + d v), moved back into the picture. Each
// of a, b, c and d is -1, 0 or 1, one of each row and column not 0.
struct Transform {
  int a, b, c, d;
  bool operator==(const Transform &) const = default;
};

inline constexpr Transform kIdentity{1, 0, 0, 1};
inline constexpr Transform kQuarterTurn{0, 1, -1, 0};  // counter-clockwise
inline constexpr Transform kMirror{-1, 0, 0, 1};       // flipped horizontally
inline constexpr Transform kUpsideDown{1, 0, 0, -1};   // flipped vertically

// second done after first.
Transform Then(Transform first, Transform second);

// The transform that undoes transform.
Transform Inverse(Transform transform);

// True when the transform swaps the sides.
bool Transposes(Transform transform);

// The transform that stands a picture stored in EXIF orientation 1 to 8
// upright, as it displays; the identity for any other value.
Transform UprightTransform(int orientation);

// True for an orientation (2 to 8) whose picture is stored otherwise than
// it displays.
bool TurnsPicture(int orientation);

// A transform as FreeImage's steps: a counter-clockwise turn by angle
// degrees (0, 90, 180 or 270), then a horizontal or a vertical mirror (at
// most one of them), each made in place.
struct TransformSteps {
  double angle;
  bool mirror_across, mirror_up_down;
};
TransformSteps StepsOf(Transform transform);

// TurboJPEG's transform operation (TJXOP_...), in a build with TurboJPEG.
int TurboJpegOperation(Transform transform);

// What a transform does, as a message says it: "turned by 90 degrees",
// "flipped horizontally", ...; "left as it is" for the identity.
const char *TransformWords(Transform transform);
