#ifndef TAGLIS_PLATFORM_RENDERER_H_
#define TAGLIS_PLATFORM_RENDERER_H_

#include "platform/screen.h"

namespace taglis {

// Shows the screen model somewhere: a terminal, nowhere, or a test's frame list.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // Draws the whole screen (one batch) with the visible cursor where the
  // model has it (column 81 shows on column 80).
  virtual void Show(const Screen& screen) = 0;
  virtual void Bell() = 0;
  // Leaves the full-screen view for good (before the fatal report is printed).
  virtual void Leave() = 0;
};

class NullRenderer : public Renderer {
 public:
  void Show(const Screen&) override {}
  void Bell() override {}
  void Leave() override {}
};

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_RENDERER_H_
