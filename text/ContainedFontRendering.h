// ContainedFontRendering.h: the glyph image compile's side of the font
// worker (text/worker): a font's bytes sent to a contained worker, its
// answer checked before anything is allocated for it.
#ifndef GV_TEXT_CONTAINEDFONTRENDERING_H
#define GV_TEXT_CONTAINEDFONTRENDERING_H

#include "text/FontWorkerChannel.h"

#include "platform/childprocess.h"

#include <cstdint>
#include <string>
#include <vector>

// The font worker's limits: kFontWorkerBudgetBytes of address space, a
// second of processor time, a wall-clock backstop of
// kFontWorkerMilliseconds.
platform::SWorkerLimits DefaultFontWorkerLimits();

// Loads the face and renders the request's glyphs in a worker of its own
// (each font gets a fresh one) and returns its checked answer, which may be
// a refusal. `subject` names the font in messages ("The font file
// \"...\""), `failure` is the text of the exception. Throws
// CCausalException with `failure` when the worker ran out of its budget or
// its time, could not be started, ended, or answered what does not fit the
// request (it is then ended), and when the program is ending (the wait
// hook).
SRenderedFont RenderFontContained(const std::vector<std::uint8_t> &bytes,
                                  const SFontRequest &request,
                                  const std::string &subject,
                                  const std::string &failure,
                                  const platform::SWorkerLimits &limits =
                                      DefaultFontWorkerLimits());

// Font workers started so far in this process.
unsigned FontWorkerStarts();

#endif
