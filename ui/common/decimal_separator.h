#pragma once
// The decimal separator of parsing and formatting: the user's regional
// decimal symbol, one ASCII character, else "." (the rule of
// DecimalSeparatorOfPoint, shared with the batch tool).

namespace furnace {

// The separator of Qt's system locale, which Qt reads from LC_ALL, LC_NUMERIC
// and LANG once, when the application starts.
char SystemDecimalSeparator();

// The separator of the numeric settings as they are now. Qt does not read the
// environment again on Unix when a locale change is announced, so this reads
// the same variables in the same order itself (the first one set wins; none
// set gives "."), as the batch tool does.
char CurrentDecimalSeparator();

}  // namespace furnace
