// The faces of the sans stack, all among the front end's own files, shown with swap display:
// Manrope for Latin, Vietnamese, Cyrillic and Greek; FiraGO, the whole font, for Georgian, Arabic
// and Hebrew; Noto Sans Armenian for Armenian, which FiraGO lacks.
import '@fontsource/manrope/400.css';
import '@fontsource/manrope/500.css';
import '@fontsource/manrope/600.css';
import '@fontsource/manrope/700.css';
import '@fontsource/firago/300.css';
import '@fontsource/firago/400.css';
import '@fontsource/firago/500.css';
import '@fontsource/firago/600.css';
import '@fontsource/firago/700.css';
import '@fontsource/noto-sans-armenian/armenian-400.css';
import '@fontsource/noto-sans-armenian/armenian-500.css';
import '@fontsource/noto-sans-armenian/armenian-600.css';
import '@fontsource/noto-sans-armenian/armenian-700.css';
