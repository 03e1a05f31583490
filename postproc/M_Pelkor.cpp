#include "postproc/M_Pelkor.h"
