#pragma once

#include <string>

// A dialect element that hover can describe: it has a name and a description.
class IDescribable {
 public:
  virtual ~IDescribable();
  virtual std::string getDescription() const = 0;
  virtual std::string getName() const = 0;
};
