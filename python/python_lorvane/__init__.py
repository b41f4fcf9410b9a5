"""Fast, exact spreadsheet reading for xlsx, xlsm, xlam, xlsb, xls and ods workbooks."""

from ._python_lorvane import *  # noqa: F401,F403
from ._python_lorvane import __all__  # noqa: F401
