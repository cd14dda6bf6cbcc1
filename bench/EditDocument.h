#pragma once

#include <cstddef>
#include <string>

// The 1 MB document the edit benchmarks type into: parts of sections with
// meta blocks and comment lines, paragraphs of inline environments and
// references, kobjects and quotations, each label its own.
inline std::string editDocument(std::size_t documentSize = 1000000) {
  std::string text = ".include appendix/notation.kob\n\n";
  for (int i = 0; text.size() < documentSize; ++i) {
    const std::string n = std::to_string(i);
    text += ".Section Part " + n + " \xC3\xA9t\xC3\xA9\n  label: sec-" + n + "\n% a comment line\n  see: sec-" +
            std::to_string(i > 0 ? i - 1 : 0) + "\n\nText of part " + n + " with .emph:words, .ref:sec-" + n +
            " and \"the theorem\"#thm-" + n + " here,\na second line with $x^2$ and \"it\"@sec-" + n +
            " and \xF0\x9F\x98\x80 too.\n\n\n.Theorem:\n  label: thm-" + n + "\n\n  A statement .eqref:thm-" + n +
            " in a kobject.\n\n\n.quote:\n  source: part " + n + "\n\n  A quotation .ref:sec-" + n +
            ".\n\n\nClosing paragraph of part " + n + ", long enough to look like prose that a writer types.\n\n\n";
  }
  return text;
}
