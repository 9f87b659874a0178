// DataFormats.cpp: the predefined data formats of the keyboard and the
// mouse. Devices know them by their data size; no object lists are kept.
#include <dinput.h>

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT),
                                     sizeof(DIOBJECTDATAFORMAT),
                                     DIDF_RELAXIS,
                                     256,
                                     0,
                                     nullptr};

const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT),
                                   sizeof(DIOBJECTDATAFORMAT),
                                   DIDF_RELAXIS,
                                   sizeof(DIMOUSESTATE2),
                                   0,
                                   nullptr};
