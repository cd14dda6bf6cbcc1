import sys

from kobu.cli import main

sys.exit(main())
