#ifndef GENERATOR_INPUT_VALIDATOR_H_
#define GENERATOR_INPUT_VALIDATOR_H_

#include <cstddef>

// The input validator of a case input file as the export writes it,
// input_validator.py's bytes, made into a source when the tool is built.
// The export writes it as input_validators/validate.py in a kattis package.
extern const char kInputValidator[];      // the bytes, then a 0
extern const size_t kInputValidatorSize;  // the bytes, without the 0

#endif  // GENERATOR_INPUT_VALIDATOR_H_
