// Photoshop's image resources, which a JPEG's APP13 segment holds behind
// "Photoshop 3.0\0" (IPTC's captions, keywords and copyright among them,
// and thumbnails of the picture): each resource a signature ("8BIM"), an
// id, a name padded to even length, a size and its data padded to even
// length; zeros may pad the segment after the last one.
#pragma once

#include <string>
#include <string_view>

// "Photoshop 3.0\0", the identifier before the resources.
inline constexpr std::string_view kPhotoshopSignature("Photoshop 3.0\0", 14);

// Removes the thumbnail resources (0x0409, 0x040C) from the resources
// behind the identifier of payload, keeping every other byte. A last
// resource that runs beyond the payload (continued in the next segment) is
// kept as it is, with what follows. Returns false, with payload unchanged,
// when anything else is no resource (a payload that is no resources, or
// resources continued from a segment before): a thumbnail can then be told
// from nothing else.
bool DropPhotoshopThumbnails(std::string &payload);
