// Fonts are bundled with the app: the desktop window has no network.
import '@fontsource/dm-sans/400.css';
import '@fontsource/dm-sans/500.css';
import '@fontsource/dm-sans/600.css';
import '@fontsource/dm-sans/700.css';
import '@fontsource/montserrat/600.css';
import '@fontsource/montserrat/700.css';
