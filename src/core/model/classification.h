#pragma once
// One window's answer from the classifier: the class of the one-versus-one vote and how
// sure the classifier is of it.
//
// The confidence is the predicted class's weakest one-versus-one margin: of the decision
// values of the contests the class took part in, each turned to its side, the smallest.
// It is a figure every fitted model gives (no probability training, no other model
// file), costs nothing beyond the vote, and reads in the classifier's own unit: below 0
// the class lost a contest and won on the count of votes; 0 to 1 it won every contest,
// some inside the margin; 1 and above it won every contest beyond the margin.
namespace vemora {

struct Classification {
  int predicted = 0;
  double confidence = 0.0;

  bool operator==(const Classification&) const = default;
};

}  // namespace vemora
