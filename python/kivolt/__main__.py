import sys

from kivolt.cli import main

sys.exit(main())
