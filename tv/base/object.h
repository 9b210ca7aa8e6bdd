// The root of everything a collection can own. A collection destroys its items through this
// virtual destructor, so any class stored in one derives from TObject.
#pragma once

namespace tv {

class TObject {
 public:
  virtual ~TObject() = default;
};

}  // namespace tv
