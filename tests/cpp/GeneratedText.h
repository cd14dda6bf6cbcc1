#pragma once

#include <random>
#include <string>
#include <vector>

// Kobu texts drawn at random from every construct the index reads, for the
// tests that check a fast answer against a plain walk of the syntax tree: meta
// blocks under every kind of structure, with plain, quoted and nested fields,
// the places that name labels, includes, broken lines, letters outside ASCII
// and outside the basic plane, and CR LF line ends. A few labels and names
// recur, so that values are declared and used in several places.
class GeneratedText {
 public:
  explicit GeneratedText(unsigned seed) : random(seed) {}

  // A document that may include the given files, as written in an include.
  std::string document(const std::vector<std::string>& includable) {
    std::string text;
    for (int i = pick(3); i > 0; --i)
      text += ".include " + (includable.empty() || chance(20) ? "missing.kob" : one(includable)) + "\n";
    if (!text.empty()) text += "\n";
    for (int i = 1 + pick(3); i > 0; --i) text += part() + "\n\n\n";
    if (chance(20)) text += "Broken .ref: and \"open#\n";
    if (chance(15)) {
      std::string crlf;
      for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      text = crlf;
    }
    return text;
  }

  // One of the labels the texts declare and use.
  std::string label() { return one(labels); }

 private:
  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }
  bool chance(int percent) { return pick(100) < percent; }
  template <typename T>
  const T& one(const std::vector<T>& from) {
    return from[pick(static_cast<int>(from.size()))];
  }

  std::string field() {
    switch (pick(8)) {
      case 0:
        return "\"label\": " + label();
      case 1:
        return "label: \"" + label() + "\"";
      case 2:
        return "see: " + label();
      case 3:
        return "caption: " + label();
      case 4:
        return "nested:\n    label: " + label();
      default:
        return "label: " + label();
    }
  }

  std::string metaBlock(const std::string& indent) {
    std::string text;
    for (int i = 1 + pick(3); i > 0; --i) text += "\n" + indent + "  " + field();
    return text;
  }

  std::string use() {
    const std::string prefix = chance(30) ? one(prefixes) : "";
    switch (pick(7)) {
      case 0:
        return prefix + "\"the " + label() + "\"#" + label();
      case 1:
        return prefix + "\"it\"@" + label();
      case 2:
        return prefix + ".eqref:" + label();
      case 3:
        return prefix + ".figref:" + label();
      case 4:
        return prefix + ".emph:" + label();
      default:
        return prefix + ".ref:" + label();
    }
  }

  std::string paragraph(const std::string& indent) {
    std::string text = indent + "Some text";
    for (int i = pick(4); i > 0; --i) text += " " + use() + " and";
    text += " more.";
    if (chance(30)) text += "\n" + indent + "Next line " + use() + ".";
    if (chance(15)) text += metaBlock(indent);
    return text;
  }

  std::string part() {
    std::string text = "." + one(partTypes) + " " + one(titles);
    if (chance(80)) text += metaBlock("");
    text += "\n\n" + paragraph("");
    for (int i = pick(3); i > 0; --i) {
      text += "\n\n\n";
      switch (pick(3)) {
        case 0:
          text += "." + one(kobjectTypes) + ":" + metaBlock("") + "\n\n" + paragraph("  ");
          break;
        case 1:
          text += "." + one(environmentTypes) + ":" + metaBlock("") + "\n\n  Inside " + use() + ".";
          break;
        default:
          text += paragraph("");
          break;
      }
    }
    return text;
  }

  std::mt19937 random;
  const std::vector<std::string> labels{"intro", "sec-1", "fig", "thm", "sp\xC3\xA4t", "a_b", "x"};
  const std::vector<std::string> prefixes{
      "Gr\xC3\xBC\xC3\x9F"
      "e ",
      "\xF0\x9F\x98\x80 ", "\xE6\x97\xA5 "};
  const std::vector<std::string> partTypes{"Section", "Chapter"};
  const std::vector<std::string> titles{"Intro", "Figure", "R\xC3\xA9sum\xC3\xA9"};
  const std::vector<std::string> kobjectTypes{"Theorem", "Figure"};
  const std::vector<std::string> environmentTypes{"note", "quote"};
};
