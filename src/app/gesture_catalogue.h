#pragma once
// The gestures the program can learn are the ".png" pictures in the picture folder: the
// catalogue maps each gesture name to a list holding its picture's path.
#include <QString>
#include <string>
#include <vector>

#include "core/ordered_map.h"

namespace vemora {

// Gesture name -> {picture path}, in the order in which names were first found.
using GestureCatalogue = OrderedMap<std::vector<std::string>>;

// Walks `folder` depth first: a folder's own files before the contents of its
// subfolders, entries in the order the file system lists them, links to folders not
// followed. Every file whose name ends in exactly ".png" (lower case) is a picture; its
// gesture name is the file name without those 4 characters and its path is the folder's
// path, "/", and the file name. A name found again later takes the new path and keeps
// its first place. A missing or unreadable folder gives nothing.
GestureCatalogue scan_gesture_catalogue(const std::string& folder);
// The folders scanned in turn into one catalogue, by the same rule: a name found again in
// a later folder takes that folder's picture.
GestureCatalogue scan_gesture_catalogue(const std::vector<std::string>& folders);

// The path of the gesture's picture, or an empty text (an empty frame) for a name the
// catalogue does not hold.
QString picture_of(const GestureCatalogue& gestures, const std::string& name);

}  // namespace vemora
