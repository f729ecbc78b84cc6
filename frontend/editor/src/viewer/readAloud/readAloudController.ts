import { Live } from '../overlays/live';
import {
  buildWordItems,
  chooseVoice,
  itemForWord,
  pageText,
  speakFrom,
  splitWords,
  supportedLanguages,
  wordIndexAt,
  wordStart,
  type TextItemLike,
  type VoiceLike,
} from './readAloudModel';

// Reading the shown PDF aloud with the web view's speech synthesis, page after page, one highlighted word at a time.

export interface UtteranceLike {
  text: string;
  rate: number;
  lang: string;
  voice: VoiceLike | null;
  onboundary: ((event: { charIndex: number; name?: string }) => void) | null;
  onend: (() => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface SynthesisLike {
  speak(utterance: UtteranceLike): void;
  cancel(): void;
  getVoices(): VoiceLike[];
  addEventListener?(type: 'voiceschanged', listener: () => void): void;
  removeEventListener?(type: 'voiceschanged', listener: () => void): void;
}

/** The text of one page: its items (page units, y from the bottom) and the page height. */
export interface PageTextContent {
  items: TextItemLike[];
  pageHeight: number;
}

export interface ReadAloudSource {
  pageCount: number;
  loadPage(pageNumber: number): Promise<PageTextContent>;
  close(): void;
}

export interface ReadAloudDeps {
  synthesis: SynthesisLike | null;
  createUtterance: ((text: string) => UtteranceLike) | null;
  scrollToPage(pageNumber: number): void;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export interface WordHighlight {
  pageIndex: number;
  /** The word being spoken; the box covers its whole item. */
  word: string;
  pageHeight: number;
  item: TextItemLike;
}

export interface ReadAloudState {
  available: boolean;
  speaking: boolean;
  rate: number;
  language: string;
  voiceName: string | null;
  /** Codes the voices support; null while the voices are not known. */
  supported: Set<string> | null;
  currentPage: number;
  wordIndex: number;
  highlight: WordHighlight | null;
}

const PAGE_ADVANCE_MS = 250;
const RESUME_MS = 80;

export class ReadAloudController {
  readonly state: Live<ReadAloudState>;
  private source: ReadAloudSource | null = null;
  private items: TextItemLike[] = [];
  private pageHeight = 0;
  private text = '';
  private words: string[] = [];
  private position = 0;
  private timers = new Set<unknown>();
  private restarting = false;
  /** Bumped on every start and stop: callbacks of an older reading do nothing. */
  private run = 0;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;

  constructor(
    private readonly deps: ReadAloudDeps,
    language: string,
  ) {
    this.setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = deps.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));
    const available = !!deps.synthesis && !!deps.createUtterance;
    this.state = new Live<ReadAloudState>({
      available,
      speaking: false,
      rate: 1,
      language,
      voiceName: null,
      supported: null,
      currentPage: 1,
      wordIndex: -1,
      highlight: null,
    });
    if (available) {
      deps.synthesis!.addEventListener?.('voiceschanged', this.onVoices);
      this.onVoices();
    }
  }

  dispose(): void {
    this.stop();
    this.deps.synthesis?.removeEventListener?.('voiceschanged', this.onVoices);
  }

  private patch(next: Partial<ReadAloudState>): void {
    this.state.set({ ...this.state.get(), ...next });
  }

  private onVoices = (): void => {
    const voices = this.deps.synthesis?.getVoices() ?? [];
    const voice = chooseVoice(voices, this.state.get().language);
    this.patch({ supported: voices.length > 0 ? supportedLanguages(voices) : null, voiceName: voice?.name ?? null });
  };

  private voice(): VoiceLike | null {
    return chooseVoice(this.deps.synthesis?.getVoices() ?? [], this.state.get().language);
  }

  private later(fn: () => void, ms: number): void {
    const timer = this.setTimer(() => {
      this.timers.delete(timer);
      fn();
    }, ms);
    this.timers.add(timer);
  }

  /** Starts reading `source` at `page` (counted from 1). */
  async start(source: ReadAloudSource, page: number): Promise<void> {
    if (!this.state.get().available) return;
    this.stop();
    const run = ++this.run;
    this.source = source;
    this.patch({ speaking: true, currentPage: Math.max(1, page) });
    try {
      if (!(await this.loadPage(Math.max(1, page), run))) return;
      this.deps.synthesis!.cancel();
      this.speak(0, run);
    } catch (error) {
      console.error('Read aloud failed', error);
      if (run === this.run) this.stop();
    }
  }

  /** Loads a page's words; false (and reading stops) when it has no text or reading ended meanwhile. */
  private async loadPage(page: number, run: number): Promise<boolean> {
    const content = await this.source!.loadPage(page);
    if (run !== this.run) return false;
    this.items = buildWordItems(content.items);
    this.pageHeight = content.pageHeight;
    this.text = pageText(this.items);
    this.words = splitWords(this.text);
    this.position = 0;
    this.patch({ currentPage: page, wordIndex: -1, highlight: null });
    if (this.words.length === 0) {
      this.stop();
      return false;
    }
    return true;
  }

  private speak(position: number, run: number): void {
    const { offset, rest } = speakFrom(this.text, position);
    if (rest === '') return this.stop();
    const state = this.state.get();
    const utterance = this.deps.createUtterance!(rest);
    utterance.rate = state.rate;
    utterance.lang = state.language;
    const voice = this.voice();
    if (voice) utterance.voice = voice;
    utterance.onboundary = (event) => {
      if (run !== this.run) return;
      this.position = event.charIndex + offset;
      this.showWord(wordIndexAt(this.words, this.position));
    };
    utterance.onend = () => {
      if (run !== this.run || this.restarting) return;
      this.pageDone(run);
    };
    utterance.onerror = (event) => {
      if (run !== this.run || this.restarting) return;
      // A cancel of our own ends the utterance with an error on some engines.
      const kind = (event as { error?: string } | null)?.error;
      if (kind === 'interrupted' || kind === 'canceled') return;
      this.stop();
    };
    this.deps.synthesis!.speak(utterance);
  }

  private showWord(index: number): void {
    const item = itemForWord(this.items, this.words, index);
    const page = this.state.get().currentPage;
    this.patch({ wordIndex: index, highlight: item ? { pageIndex: page - 1, word: this.words[index], pageHeight: this.pageHeight, item } : null });
  }

  private pageDone(run: number): void {
    const { currentPage } = this.state.get();
    if (!this.source || currentPage >= this.source.pageCount) return this.stop();
    const next = currentPage + 1;
    this.patch({ highlight: null, wordIndex: -1 });
    this.deps.scrollToPage(next);
    this.later(() => {
      if (run !== this.run) return;
      this.loadPage(next, run)
        .then((ok) => ok && this.speak(0, run))
        .catch((error) => {
          console.error('Read aloud page advance failed', error);
          if (run === this.run) this.stop();
        });
    }, PAGE_ADVANCE_MS);
  }

  /** A new rate or language while speaking resumes at the current word with it. */
  private restart(): void {
    if (!this.state.get().speaking) return;
    const run = this.run;
    this.restarting = true;
    this.deps.synthesis!.cancel();
    const index = this.state.get().wordIndex;
    const position = index >= 0 ? wordStart(this.words, index) : this.position;
    this.later(() => {
      this.restarting = false;
      if (run === this.run) this.speak(position, run);
    }, RESUME_MS);
  }

  setRate(rate: number): void {
    this.patch({ rate: Math.round(Math.min(2, Math.max(0.5, rate)) * 10) / 10 });
    this.restart();
  }

  setLanguage(language: string): void {
    this.patch({ language });
    this.patch({ voiceName: this.voice()?.name ?? null });
    this.restart();
  }

  stop(): void {
    this.run++;
    this.restarting = false;
    for (const timer of this.timers) this.clearTimer(timer);
    this.timers.clear();
    if (this.state.get().speaking) this.deps.synthesis?.cancel();
    this.source?.close();
    this.source = null;
    this.items = [];
    this.text = '';
    this.words = [];
    this.position = 0;
    this.patch({ speaking: false, wordIndex: -1, highlight: null });
  }
}
