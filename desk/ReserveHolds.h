// The reservation-hold rule of the desk over rows it has loaded, through
// the loans window's rule, so that both windows give holds alike.
#pragma once

class TDM;
class TClientDataSet;

// The first avail reservations of the data set (SELECT * FROM RESERVE ...
// ORDER BY RESERVEDON, ID) hold a copy from today or their reservation day;
// those after them lose a hold not yet begun. One transaction; returns the
// rows changed.
int ApplyReservationHolds(TDM &dm, TClientDataSet *reservations, int avail);
